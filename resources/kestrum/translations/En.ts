<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>本软件受著作权法保护，未经许可不得复制或分发。</source>
        <translation>This software is protected by copyright law; it may not be copied or distributed without permission.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ComDlg</name>
    <message>
        <source>选择连接</source>
        <translation>Choose connection</translation>
    </message>
    <message>
        <source>以太网口1</source>
        <translation>WAN1</translation>
    </message>
</context>
<context>
    <name>DownloadDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>下载选择区</source>
        <translation>Download selection area</translation>
    </message>
    <message>
        <source>下载组态</source>
        <translation>Download project</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>browse</translation>
    </message>
    <message>
        <source>下载配方</source>
        <translation>Download recipe</translation>
    </message>
    <message>
        <source>下载启动画面</source>
        <translation>Download startup screen</translation>
    </message>
    <message>
        <source>型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>宽：</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>高：</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>开始下载</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>停止下载</source>
        <translation>Stop Downloading</translation>
    </message>
    <message>
        <source>连接触摸屏失败，版本不匹配或USB驱动失效!</source>
        <translation>Fail to Connect to HMI, Incompatible Firmware Versio or Invalid USB-Drivers</translation>
    </message>
    <message>
        <source>更新成功！</source>
        <translation>Updated Successfully</translation>
    </message>
    <message>
        <source>触摸屏与当前组态不一致!</source>
        <translation>HMI Inconsistent with Project Model</translation>
    </message>
    <message>
        <source>文件错误!</source>
        <translation>File Error!</translation>
    </message>
    <message>
        <source>触摸屏初始化失败!</source>
        <translation>HMI Initialization Error!</translation>
    </message>
    <message>
        <source>数据校验错误!</source>
        <translation>Data Check Error!</translation>
    </message>
    <message>
        <source>上传失败!</source>
        <translation>Upload failed!</translation>
    </message>
    <message>
        <source>不允许上载!</source>
        <translation>Upload Not Allowed!</translation>
    </message>
    <message>
        <source>密码错误!</source>
        <translation>Wrong password!</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Canceled</translation>
    </message>
    <message>
        <source>下载类型未指定!</source>
        <translation>Download Type Unspecified!</translation>
    </message>
    <message>
        <source>未设置通讯方式!</source>
        <translation>Communication method unspecified!</translation>
    </message>
    <message>
        <source>下载组态时未选择组态文件!</source>
        <translation>Not select project file!</translation>
    </message>
    <message>
        <source>下载配方时未选择配方文件!</source>
        <translation>Not Select Recipe file</translation>
    </message>
    <message>
        <source>下载启动画面时未选择启动画面文件!</source>
        <translation>Not select Launch Logo file!</translation>
    </message>
    <message>
        <source>没有选择下载内容!</source>
        <translation>Not select download content!</translation>
    </message>
    <message>
        <source>正在下载系统参数...</source>
        <translation>Downloading System parameters...</translation>
    </message>
    <message>
        <source>正在下载组态数据...</source>
        <translation>Downloading project data...</translation>
    </message>
    <message>
        <source>正在下载字体文件...</source>
        <translation>Downloading Font files...</translation>
    </message>
    <message>
        <source>正在更新资源文件...</source>
        <translation>Updating Resource files...</translation>
    </message>
    <message>
        <source>正在下载宏指令配置文件...</source>
        <translation>Downloading Macro config files...</translation>
    </message>
    <message>
        <source>正在下载驱动文件...</source>
        <translation>Downloading Driver files...</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>已完成，点确定重新启动HMI</source>
        <translation>Done, Press Ok to reboot HMI</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>检测到当前软件与HMI固件不匹配，需要升级固件,是否升级固件？</source>
        <translation>Current Project model incompatible with Firmware Model, Firmware update required, if Update?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>请选择60版本工程文件</source>
        <translation>Please select 60-version project file</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Select file</translation>
    </message>
    <message>
        <source> 组态工程文件 (*.bin)</source>
        <translation>Project file(*.bin)</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>文件被损坏，请重新安装软件！</source>
        <translation>File Corrupted, please reinstall!</translation>
    </message>
    <message>
        <source>固件版本不支持</source>
        <translation>Unsupported Firmware Version</translation>
    </message>
    <message>
        <source>Pimora.dll未找到！</source>
        <translation>Pimora.dll not found!</translation>
    </message>
    <message>
        <source>外部图片路径为空!</source>
        <translation>Empty external picture path!</translation>
    </message>
    <message>
        <source>获取系统运行路径失败</source>
        <translation>Fail to acquire system exe path</translation>
    </message>
    <message>
        <source>文件完整路径错误</source>
        <translation>Full file path Error</translation>
    </message>
    <message>
        <source>不支持的图片格式</source>
        <translation>Unsupported Picture format</translation>
    </message>
    <message>
        <source>打开文件操作失败</source>
        <translation>Fail to open file</translation>
    </message>
    <message>
        <source>图片信息错误</source>
        <translation>Picture info error</translation>
    </message>
    <message>
        <source>正在进行图片放大操作,不支持(图片只能进行缩小)</source>
        <translation>Trying to zoom in picture, unsupported(Only support zoom-out)</translation>
    </message>
    <message>
        <source>软件版本过低,请使用更高版本下载</source>
        <translation>Software version is too low, Please Use high-version one to download</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>中断传输会造成数据错误，是否关闭？</source>
        <translation>Stopping Transmission might cause data error, sure to close?</translation>
    </message>
    <message>
        <source>选择工程文件</source>
        <translation>Select Project file</translation>
    </message>
    <message>
        <source>选择配方文件</source>
        <translation>Select Recipe file</translation>
    </message>
    <message>
        <source> 配方文件 (*.bin)</source>
        <translation>Recipe file (*.bin)</translation>
    </message>
    <message>
        <source>选择启动画面</source>
        <translation>Choose startup screen</translation>
    </message>
    <message>
        <source> 启动画面文件 %1</source>
        <translation>Launch Logo file %1</translation>
    </message>
</context>
<context>
    <name>DownloadThread</name>
    <message>
        <source>正在连接HMI...</source>
        <translation>Connecting to HMI...</translation>
    </message>
    <message>
        <source>连接HMI......OK</source>
        <translation>Connecting HMI......OK</translation>
    </message>
    <message>
        <source>检查型号版本......OK</source>
        <translation>Model Version Checking.....OK</translation>
    </message>
    <message>
        <source>检查固件版本为低版本，新功能将无效....</source>
        <translation>Firmware Version is too low, New Features won&apos;t take effect...</translation>
    </message>
    <message>
        <source>正在检测型号版本是否一致...</source>
        <translation>Checking Model Version consistency...</translation>
    </message>
    <message>
        <source>该HMI型号为：</source>
        <translation>Model of this HMI: </translation>
    </message>
    <message>
        <source>CSV File Error!</source>
        <translation>CSV File Error!</translation>
    </message>
    <message>
        <source>开始下载文件....</source>
        <translation>Downloading files...</translation>
    </message>
    <message>
        <source>等待校验数据....</source>
        <translation>Checking Data...Please wait</translation>
    </message>
</context>
<context>
    <name>FirmareDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>固件信息</source>
        <translation>Firmware Info</translation>
    </message>
    <message>
        <source>选择固件：</source>
        <translation>Choose firmware</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>browse</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>停止下载</source>
        <translation>Stop Downloading</translation>
    </message>
    <message>
        <source>连接触摸屏失败，版本不匹配或USB驱动失效!</source>
        <translation>Fail to connect to HMI, Incompatible version or Invalid USB Drivers</translation>
    </message>
    <message>
        <source>更新成功！</source>
        <translation>Updated Successfully</translation>
    </message>
    <message>
        <source>文件打开失败!</source>
        <translation>Fail to open file!</translation>
    </message>
    <message>
        <source>已终止</source>
        <translation>Terminated</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Canceled</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>已完成，点确定重新启动HMI</source>
        <translation>Done, Press Ok to reboot HMI</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>选择固件</source>
        <translation>Select Firmware</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>中断传输会造成数据错误，是否关闭？</source>
        <translation>Stopping Transmission might cause data error, sure to close?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>FirmareThread</name>
    <message>
        <source>正在连接HMI...</source>
        <translation>Connecting to HMI...</translation>
    </message>
    <message>
        <source>固件更新完成，重启HMI...</source>
        <translation>Firware Updated successfully, Rebooting HMI...</translation>
    </message>
</context>
<context>
    <name>Kestrum</name>
    <message>
        <source>Kestrum-1.0.0</source>
        <translation>Kestrum-1.0.0</translation>
    </message>
    <message>
        <source>下载处理</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>上载处理</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>获取版本</source>
        <translation>Version info</translation>
    </message>
    <message>
        <source>固件更新</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>模拟</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>地址浏览程序</source>
        <translation>Address list</translation>
    </message>
    <message>
        <source>当前触摸屏型号：%1</source>
        <translation>Current HMI Model: %1</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>输入范围</source>
        <translation>Data Range</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>%1文件丢失,请重新安装软件!</source>
        <translation>%1 Missing, Reinstall required!</translation>
    </message>
</context>
<context>
    <name>LinkDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>通讯参数设置</source>
        <translation>Communication settings</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>网口</source>
        <translation>WAN</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>输入IP地址非法，请重新输入！</source>
        <translation>Invalid Ip Address, Please Re-enter!</translation>
    </message>
    <message>
        <source>输入端口号不正确，请重新输入！</source>
        <translation>Wrong Port Number, Pleae Re-enter</translation>
    </message>
    <message>
        <source>输入端口号范围不正确，请重新输入！</source>
        <translation>Wrong Port Number Range, Please Re-enter</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>上下载工具</source>
        <translation>Kestrum</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>英文</source>
        <translation>English</translation>
    </message>
    <message>
        <source>软件版本</source>
        <translation>Version Number</translation>
    </message>
</context>
<context>
    <name>NetDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>IP：</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation>Port:</translation>
    </message>
</context>
<context>
    <name>PasswordDlg</name>
    <message>
        <source>请输入密码</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>密码错误</source>
        <translation>Wrong password</translation>
    </message>
</context>
<context>
    <name>RecipeHintDialog</name>
    <message>
        <source>提示</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>下次不再提示</source>
        <translation>Don't show again</translation>
    </message>
</context>
<context>
    <name>ServiceList</name>
    <message>
        <source>连接服务</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>设备型号</source>
        <translation>Device model</translation>
    </message>
</context>
<context>
    <name>SimulateDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>模拟</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>组态编译文件：</source>
        <translation>Project file</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>browse</translation>
    </message>
    <message>
        <source>在线模拟</source>
        <translation>Online Simulation</translation>
    </message>
    <message>
        <source>离线模拟</source>
        <translation>Offline Simulation</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>组态编译文件 (*%1)</source>
        <translation>Project Compiled file (*%1)</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>载入离线模拟文件失败，请重新安装文件！</source>
        <translation>Fail to load offline simulation file, Reintall required!</translation>
    </message>
    <message>
        <source>连接方式未选择</source>
        <translation>Connection Method Unspecified</translation>
    </message>
    <message>
        <source>载入在线模拟文件失败，请重新安装文件！</source>
        <translation>Fail to load online simulation file, Reintall required!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>解压缩文件失败!</source>
        <translation>Fail to uncompress file!</translation>
    </message>
    <message>
        <source>组态编译文件已损坏或过大，无法解压，未启动模拟！</source>
        <translation>The compiled project file is damaged or too large to unpack; the simulation was not started!</translation>
    </message>
</context>
<context>
    <name>UploadDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>上传选择区</source>
        <translation>Upload selection area</translation>
    </message>
    <message>
        <source>上传历史数据</source>
        <translation>Upload history data</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>browse</translation>
    </message>
    <message>
        <source>上传组态</source>
        <translation>Upload project</translation>
    </message>
    <message>
        <source>上传配方</source>
        <translation>Upload recipe</translation>
    </message>
    <message>
        <source>上传历史报警</source>
        <translation>Upload history alarm</translation>
    </message>
    <message>
        <source>开始上传</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>停止上载</source>
        <translation>Stop Uploading</translation>
    </message>
    <message>
        <source>/Hisdata</source>
        <translation>/Hisdata</translation>
    </message>
    <message>
        <source>/Module%1</source>
        <translation>/Module%1</translation>
    </message>
    <message>
        <source>组态文件 (*%1)</source>
        <translation>Project file (*%1)</translation>
    </message>
    <message>
        <source>/Formula.csv</source>
        <translation>/Formula.csv</translation>
    </message>
    <message>
        <source>配方文件 (*.csv)</source>
        <translation>Recipe file (*.csv)</translation>
    </message>
    <message>
        <source>/Hisalarm</source>
        <translation>/Hisalarm</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>中断传输会造成数据错误，是否关闭？</source>
        <translation>Stopping Transmission might cause data error, sure to close?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>链接数据库失败!</source>
        <translation>Connecting to database failed!</translation>
    </message>
    <message>
        <source>连接触摸屏失败，版本不匹配或USB驱动失效!</source>
        <translation>Fail to connect to HMI, Wrong Version or Invalid USB-Drivers</translation>
    </message>
    <message>
        <source>上载成功！</source>
        <translation>Upload Succeed!</translation>
    </message>
    <message>
        <source>触摸屏与当前组态不一致!</source>
        <translation>HMI Inconsistent with Project Model</translation>
    </message>
    <message>
        <source>文件打开失败，可能已打开，请关闭文件重试!</source>
        <translation>Fail to open file which might already be open, please close and try again!</translation>
    </message>
    <message>
        <source>触摸屏初始化失败!</source>
        <translation>HMI Initialization Error!</translation>
    </message>
    <message>
        <source>数据校验错误!</source>
        <translation>Data Check Error!</translation>
    </message>
    <message>
        <source>上传失败!</source>
        <translation>Upload failed!</translation>
    </message>
    <message>
        <source>不允许上载!</source>
        <translation>Upload Not Allowed!</translation>
    </message>
    <message>
        <source>密码错误!</source>
        <translation>Wrong password!</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Canceled</translation>
    </message>
    <message>
        <source>未设置通讯方式!</source>
        <translation>Communication method unspecified!</translation>
    </message>
    <message>
        <source>未指定历史数据上载路径!</source>
        <translation>History-Data upload path unspecified!</translation>
    </message>
    <message>
        <source>未指定组态文件上载路径!</source>
        <translation>Project file upload path unspecified!</translation>
    </message>
    <message>
        <source>未指定配方文件上载路径!</source>
        <translation>Recipe upload path unspecified!</translation>
    </message>
    <message>
        <source>未指定历史报警上传路径!</source>
        <translation>Alarm upload path unspecified!</translation>
    </message>
    <message>
        <source>正在上传系统参数...</source>
        <translation>Uploading System parameters...</translation>
    </message>
    <message>
        <source>正在上传组态数据...</source>
        <translation>Uploading project data...</translation>
    </message>
    <message>
        <source>正在上传字体文件...</source>
        <translation>Uploading Font files...</translation>
    </message>
    <message>
        <source>正在上传资源文件...</source>
        <translation>Uploading Resource files...</translation>
    </message>
    <message>
        <source>正在上传宏指令配置文件...</source>
        <translation>Uploading Macro config files...</translation>
    </message>
    <message>
        <source>正在上传驱动文件...</source>
        <translation>Uploading Driver files...</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>已完成数据上载，点击确定重启HMI</source>
        <translation>Upload done, press OK to reboot HMI</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>磁盘空间不足，无法保存上载的文件!</source>
        <translation>Not enough free disk space to store the uploaded file!</translation>
    </message>
    <message>
        <source>上载的配方文件已损坏，无法转换为CSV文件!</source>
        <translation>The uploaded recipe file is damaged and cannot be converted to a CSV file!</translation>
    </message>
    <message>
        <source>上载的文件不是触摸屏的数据库，无法转换为CSV文件!</source>
        <translation>The uploaded file is not a panel database and cannot be converted to CSV files!</translation>
    </message>
    <message>
        <source>上载成功，历史报警数据库中没有报警记录。</source>
        <translation>Upload succeeded; the history alarm database holds no alarms.</translation>
    </message>
</context>
<context>
    <name>UploadThread</name>
    <message>
        <source>开始上载...</source>
        <translation>Uploading...</translation>
    </message>
    <message>
        <source>正在生成csv文件...</source>
        <translation>Generating CSV file...</translation>
    </message>
    <message>
        <source>名称:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>描述:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>配方长度:</source>
        <translation>Recipe Length:</translation>
    </message>
    <message>
        <source>配方总数:</source>
        <translation>Recipe Number:</translation>
    </message>
    <message>
        <source>数据类别:</source>
        <translation>Data Type:</translation>
    </message>
    <message>
        <source>是否写配方到PLC:</source>
        <translation>If write Recipe to PLC:</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>写出地址:</source>
        <translation>Write Address:</translation>
    </message>
    <message>
        <source>是否从PLC读取地址:</source>
        <translation>If Read from PLC address:</translation>
    </message>
    <message>
        <source>读取地址和写入地址相同:</source>
        <translation>Read Addr Same with Write:</translation>
    </message>
    <message>
        <source>读取地址:</source>
        <translation>Read Address:</translation>
    </message>
    <message>
        <source>离散配方:</source>
        <translation>Discrete Recipe:</translation>
    </message>
    <message>
        <source>语言总数:</source>
        <translation>Language Number:</translation>
    </message>
    <message>
        <source>元素</source>
        <translation>Element</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>数据类型(0~7)</source>
        <translation>Data Type(0~7)</translation>
    </message>
    <message>
        <source>显示类别(0~2)</source>
        <translation>Display Type(0~2)</translation>
    </message>
    <message>
        <source>总位数(1~10/64)</source>
        <translation>Total digits(1~10/64)</translation>
    </message>
    <message>
        <source>小数位数(0~9)</source>
        <translation>Decimal digits(0~9)</translation>
    </message>
    <message>
        <source>是否缩放(0~1)</source>
        <translation>If Scale(0~1)</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>偏移</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>16位正整数</source>
        <translation>16-bit Unsigned Int</translation>
    </message>
    <message>
        <source>32位正整数</source>
        <translation>32-bit Unsigned Int</translation>
    </message>
    <message>
        <source>16位整数</source>
        <translation>16-bit Int</translation>
    </message>
    <message>
        <source>32位整数</source>
        <translation>32-bit Int</translation>
    </message>
    <message>
        <source>浮点数</source>
        <translation>Float</translation>
    </message>
</context>
<context>
    <name>VersionDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>boot版本号：</source>
        <translation>Boot Version:</translation>
    </message>
    <message>
        <source>系统版本号：</source>
        <translation>System Version:</translation>
    </message>
    <message>
        <source>GUI版本号：</source>
        <translation>GUI Version:</translation>
    </message>
    <message>
        <source>触摸屏型号：</source>
        <translation>HMI Model:</translation>
    </message>
    <message>
        <source>获取版本号</source>
        <translation>Get version</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>固件版本不支持</source>
        <translation>Unsupported Firmware Version</translation>
    </message>
</context>
<context>
    <name>VersionThread</name>
    <message>
        <source>文件被损坏，请重新安装软件！</source>
        <translation>File Corrupted, please reinstall!</translation>
    </message>
    <message>
        <source>HMI未连接！</source>
        <translation>HMI Unconnected!</translation>
    </message>
</context>
</TS>
