<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>LoginDialog</name>
    <message>
        <source>登录界面</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>远程</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>局域网</source>
        <translation>LAN</translation>
    </message>
    <message>
        <source>找回密码</source>
        <translation>Foget</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember</translation>
    </message>
    <message>
        <source>自动登录</source>
        <translation>Auto Login</translation>
    </message>
    <message>
        <source>用户注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>手机/邮箱</source>
        <translation>phone/email</translation>
    </message>
    <message>
        <source>系统密钥环不可用，密码不会被记住。</source>
        <translation>The system keyring is not available, the password will not be remembered.</translation>
    </message>
</context>
<context>
    <name>RegisterOper</name>
    <message>
        <source>注册成功</source>
        <translation>Registe OK</translation>
    </message>
</context>
<context>
    <name>UIManager</name>
    <message>
        <source>您的账户已在本机登录，请勿重复登录！</source>
        <translation>You account have been login in this mashine,Do not log in again.</translation>
    </message>
    <message>
        <source>打开云组态</source>
        <translation>Cloud</translation>
    </message>
    <message>
        <source>未指定设备</source>
        <translation>Unspecified Device</translation>
    </message>
    <message>
        <source>地图插件缺失，若需使用，请重新安装程序，并在组件中选取地图插件</source>
        <translation>Missing Map plug,please reinstall the program for the function. </translation>
    </message>
    <message>
        <source>opc插件缺失，若需使用，请重新安装程序，并在组件中选取地图插件</source>
        <translation>Missing OPC plug,please reinstall the program for the function. </translation>
    </message>
</context>
<context>
    <name>UserManager</name>
    <message>
        <source>您的账号在其他设备进行了登录，您已被迫下线，请尝试重新登录</source>
        <comment>main</comment>
        <translation>Your account has signed in on another device, you have been taken off line, please sign in again.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>程序异常退出，异常原因：<byte value="xd"/>
</source>
        <translation>The program ended abnormally, reason:<byte value="xd"/>
</translation>
    </message>
</context>
</TS>
