<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>PCapOperator</name>
    <message>
        <source>netsh interface ip set address name=&quot;%1&quot; source=static addr=%2.%3.%4.%5 mask=255.255.255.0 </source>
        <translation>netsh interface ip set address name=&quot;%1&quot; source=static addr=%2.%3.%4.%5 mask=255.255.255.0 </translation>
    </message>
    <message>
        <source>netsh interface set interface &quot;%1&quot; admin=disable </source>
        <translation>netsh interface set interface &quot;%1&quot; admin=disable </translation>
    </message>
    <message>
        <source>netsh interface set interface &quot;%1&quot; admin=enable </source>
        <translation>netsh interface set interface &quot;%1&quot; admin=enable </translation>
    </message>
</context>
<context>
    <name>PLCDownloadAssistant</name>
    <message>
        <source>  透传通道建立失败</source>
        <translation>Failed to build Tunnel</translation>
    </message>
    <message>
        <source>  透传模块初始化失败</source>
        <translation>Faild to start tunnel unit</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Reminder</translation>
    </message>
    <message>
        <source>正在通知设备切换服务器，请耐心等待...</source>
        <translation>The device is being notified to switch servers, please wait patiently...</translation>
    </message>
    <message>
        <source>连接设备失败，请确认设备是否已经联网并
在设备中的LW61336设置为对应的服务器...</source>
        <translation>Connection to the device failed. Please confirm whether the device is connected to the internet and ensure that LW61336 on the device is set to the corresponding server...</translation>
    </message>
    <message>
        <source>设备未回复,请确认设备是否已经联网并
并更新为支持切换服务器的版本
在设备中的LW61336设置为对应的服务器...</source>
        <translation>The device did not respond. Please confirm whether the device is connected to the internet,ensure it has been updated to a version that supports server switching,and verify that LW61336 on the device is set to the corresponding server...</translation>
    </message>
    <message>
        <source>恭喜您,设备已切换服务器成功!!!!</source>
        <translation>Congratulations, device has successfully switched server!!!!</translation>
    </message>
    <message>
        <source>切换本地服务器，请耐心等待...</source>
        <translation>Switching to local server, please wait patiently...</translation>
    </message>
    <message>
        <source>恭喜您,本地切换服务器成功!!!!</source>
        <translation>Congratulations, local server switching was successful!!!!</translation>
    </message>
    <message>
        <source>本地切换服务器失败，隧道客户端未能重新启动，请检查配置文件。</source>
        <translation>Local server switching failed: the tunnel client did not start again. Please check the configuration file.</translation>
    </message>
    <message>
        <source>正在查询，请耐心等待...</source>
        <translation>Searching, please wait patiently...</translation>
    </message>
    <message>
        <source>请确认设备是否联网...</source>
        <translation>Please confirm whether the device is connected to the internet...</translation>
    </message>
    <message>
        <source>请确认设备是否联网或设备版本是否支持...</source>
        <translation>Please confirm whether the device is connected to the internet or if the device version supports it...</translation>
    </message>
    <message>
        <source>设备正常在线!!!!</source>
        <translation>The device is online !!!!</translation>
    </message>
</context>
<context>
    <name>Pelcast::PLCDownloadAssistant</name>
    <message>
        <source>OS-HMI 透传工具</source>
        <translation>OS-HMI Tunnel</translation>
    </message>
    <message>
        <source>切换到中国服务器</source>
        <translation>Switch to Chinese server</translation>
    </message>
    <message>
        <source>中国服务器</source>
        <translation>Chinese server</translation>
    </message>
    <message>
        <source>切换到新加坡服务器</source>
        <translation>Switch to Singapore server</translation>
    </message>
    <message>
        <source>新加坡服务器</source>
        <translation> Singapore server</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>📟 设备序列号</source>
        <translation>📟 Device SN</translation>
    </message>
    <message>
        <source>请输入设备序列号...</source>
        <translation>Please Input Device SN ...</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>🔌 网络适配器</source>
        <translation>PLC Port：</translation>
    </message>
    <message>
        <source>⚙️ PLC 通信参数</source>
        <translation>⚙️ PLC Communication Params</translation>
    </message>
    <message>
        <source>IP 地址</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>通信端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>QN系列</source>
        <translation>QN Series</translation>
    </message>
    <message>
        <source>PX系列</source>
        <translation>PX Series</translation>
    </message>
    <message>
        <source>🚀 创建连接通道</source>
        <translation>Create Tunnel</translation>
    </message>
    <message>
        <source>⏹️ 关闭连接通道</source>
        <translation>⏹️ Close Tunnel</translation>
    </message>
    <message>
        <source>💡 PX系列：9016端口 | QN系列：11740端口</source>
        <translation> PX Serial Port: 9016 | QN Serial Port:11740</translation>
    </message>
    <message>
        <source>请确保设备已正确连接，输入正确的PLC参数后点击&quot;创建连接通道&quot;开始数据传输。</source>
        <translation>Please ensure the device is properly connected, then enter the correct PLC parameters and click &quot;Create Connection Channel&quot; to start data transmission.

</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>正在建立网络连接</source>
        <translation>Connecting network</translation>
    </message>
    <message>
        <source>正在连接设备</source>
        <translation>Connecting Device</translation>
    </message>
    <message>
        <source>PC已创建下载通道</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>正在断开连接</source>
        <translation>Disconnecting </translation>
    </message>
    <message>
        <source>创建下载通道</source>
        <translation>Start Tunnel</translation>
    </message>
    <message>
        <source>HMI已准备就绪</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>  连接超时，请检查HMI与设备间的连接</source>
        <translation>Connect Timeout</translation>
    </message>
    <message>
        <source>  请移步到PLC上位操作对应的PLC</source>
        <translation>Please operate on PLC software</translation>
    </message>
    <message>
        <source>设备序列号为空</source>
        <translation>DeviceSN is empty</translation>
    </message>
    <message>
        <source>请填写PLC的IP</source>
        <translation>Please input PLC IP</translation>
    </message>
    <message>
        <source>请填写PLC的端口</source>
        <translation>Please input PLC port</translation>
    </message>
    <message>
        <source>PLC的端口请填写为数字</source>
        <translation>PLC port should be number</translation>
    </message>
    <message>
        <source>建立HMI通道成功，请在CORVATH使用127.0.0.1:12345地址进行操作。</source>
        <translation>HMI Tunnel is ready. -- 127.0.0.1:12345.</translation>
    </message>
    <message>
        <source>建立HMI通道失败，请检查网络。</source>
        <translation>Initialization failed!Check the network.</translation>
    </message>
    <message>
        <source>建立VNC通道成功</source>
        <translation>VNC tunnel is ready</translation>
    </message>
    <message>
        <source>建立VNC通道失败 %1，请检查网络。</source>
        <translation>Failed to create VNC-Tunnel %1,Check the network.</translation>
    </message>
    <message>
        <source>建立PLC通道成功，请在PLC上使用%1(QN系列直接在节点上填写)地址进行操作。</source>
        <translation>Connect successfully，Please input %1(QN Serial node) on PLC software.</translation>
    </message>
    <message>
        <source>建立PLC通道失败，请检查网络。</source>
        <translation>Connect PLC Failed, Please check network.</translation>
    </message>
    <message>
        <source>抓包设备未找到，PLC通道未建立</source>
        <translation>No capture device found; the PLC channel is not ready.</translation>
    </message>
    <message>
        <source>正在创建通道，请稍等...</source>
        <translation>Creating tunnel,please wait...</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>中国服务器</source>
        <translation>Chinese server</translation>
    </message>
    <message>
        <source>新加坡服务器</source>
        <translation> Singapore server</translation>
    </message>
</context>
</TS>
