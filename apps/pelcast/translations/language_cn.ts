<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Pelcast::PLCDownloadAssistant</name>
    <message>
        <source>远程PLC透传工具</source>
        <translation>远程PLC透传工具</translation>
    </message>
    <message>
        <source>OS-HMI 透传工具</source>
        <translation>OS-HMI透传工具</translation>
    </message>
    <message>
        <source>切换到中国服务器</source>
        <translation>切换到中国服务器</translation>
    </message>
    <message>
        <source>中国服务器</source>
        <translation>中国服务器</translation>
    </message>
    <message>
        <source>切换到新加坡服务器</source>
        <translation>切换到新加坡服务器</translation>
    </message>
    <message>
        <source>新加坡服务器</source>
        <translation>新加坡服务器</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>📟 设备序列号</source>
        <translation>📟 设备序列号</translation>
    </message>
    <message>
        <source>请输入设备序列号...</source>
        <translation>请输入设备序列号...</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>查询</translation>
    </message>
    <message>
        <source>🔌 网络适配器</source>
        <translation>PLC 端口：</translation>
    </message>
    <message>
        <source>⚙️ PLC 通信参数</source>
        <translation>⚙️ PLC 通信参数</translation>
    </message>
    <message>
        <source>IP 地址</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>通信端口</source>
        <translation>通信端口</translation>
    </message>
    <message>
        <source>QN系列</source>
        <translation>QN系列</translation>
    </message>
    <message>
        <source>PX系列</source>
        <translation>PX 系列</translation>
    </message>
    <message>
        <source>🚀 创建连接通道</source>
        <translation>创建连接通道</translation>
    </message>
    <message>
        <source>⏹️ 关闭连接通道</source>
        <translation>⏹️ 关闭连接通道</translation>
    </message>
    <message>
        <source>💡 PX系列：9016端口 | QN系列：11740端口</source>
        <translation> PX系列:9016端口 | QN系列:11740端口</translation>
    </message>
    <message>
        <source>请确保设备已正确连接，输入正确的PLC参数后点击&quot;创建连接通道&quot;开始数据传输。</source>
        <translation>请确保设备已正确连接，输入正确的PLC参数后点击&quot;创建连接通道&quot;开始数据传输。</translation>
    </message>
</context>
<context>
    <name>PLCDownloadAssistant</name>
    <message>
        <source>  透传通道建立失败</source>
        <translation>透传通道建立失败</translation>
    </message>
    <message>
        <source>  透传模块初始化失败</source>
        <translation>透传模块初始化失败</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>温馨提示</translation>
    </message>
    <message>
        <source>正在通知设备切换服务器，请耐心等待...</source>
        <translation>正在通知设备切换服务器，请耐心等待...</translation>
    </message>
    <message>
        <source>连接设备失败，请确认设备是否已经联网并
在设备中的LW61336设置为对应的服务器...</source>
        <translation>连接设备失败，请确认设备是否已经联网并
在设备中的LW61336设置为对应的服务器...</translation>
    </message>
    <message>
        <source>设备未回复,请确认设备是否已经联网并
并更新为支持切换服务器的版本
在设备中的LW61336设置为对应的服务器...</source>
        <translation>设备未回复,请确认设备是否已经联网并
并更新为支持切换服务器的版本
在设备中的LW61336设置为对应的服务器...</translation>
    </message>
    <message>
        <source>恭喜您,设备已切换服务器成功!!!!</source>
        <translation>恭喜您,设备已切换服务器成功!!!!</translation>
    </message>
    <message>
        <source>切换本地服务器，请耐心等待...</source>
        <translation>切换本地服务器，请耐心等待...</translation>
    </message>
    <message>
        <source>恭喜您,本地切换服务器成功!!!!</source>
        <translation>恭喜您,本地切换服务器成功!!!!</translation>
    </message>
    <message>
        <source>本地切换服务器失败，隧道客户端未能重新启动，请检查配置文件。</source>
        <translation>本地切换服务器失败，隧道客户端未能重新启动，请检查配置文件。</translation>
    </message>
    <message>
        <source>正在查询，请耐心等待...</source>
        <translation>正在查询，请耐心等待...</translation>
    </message>
    <message>
        <source>请确认设备是否联网...</source>
        <translation>请确认设备是否联网...</translation>
    </message>
    <message>
        <source>请确认设备是否联网或设备版本是否支持...</source>
        <translation>请确认设备是否联网或设备版本是否支持...</translation>
    </message>
    <message>
        <source>设备正常在线!!!!</source>
        <translation>设备正常在线!!!!</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>正在建立网络连接</source>
        <translation>正在建立网络连接</translation>
    </message>
    <message>
        <source>正在连接设备</source>
        <translation>正在连接设备</translation>
    </message>
    <message>
        <source>PC已创建下载通道</source>
        <translation>PC已创建下载通道</translation>
    </message>
    <message>
        <source>正在断开连接</source>
        <translation>正在断开连接</translation>
    </message>
    <message>
        <source>创建下载通道</source>
        <translation>创建下载通道</translation>
    </message>
    <message>
        <source>HMI已准备就绪</source>
        <translation>HMI已准备就绪</translation>
    </message>
    <message>
        <source>  连接超时，请检查HMI与设备间的连接</source>
        <translation>连接超时，请检查HMI与设备间的连接</translation>
    </message>
    <message>
        <source>  请移步到PLC上位操作对应的PLC</source>
        <translation> 请移步到PLC上位操作对应的PLC</translation>
    </message>
    <message>
        <source>设备序列号为空</source>
        <translation>设备序列号为空</translation>
    </message>
    <message>
        <source>请填写PLC的IP</source>
        <translation>请填写PLC的IP</translation>
    </message>
    <message>
        <source>请填写PLC的端口</source>
        <translation>请填写PLC的端口</translation>
    </message>
    <message>
        <source>PLC的端口请填写为数字</source>
        <translation>PLC的端口请填写为数字</translation>
    </message>
    <message>
        <source>建立HMI通道成功，请在CORVATH使用127.0.0.1:12345地址进行操作。</source>
        <translation>建立HMI通道成功，请在CORVATH使用127.0.0.1:12345地址进行操作。</translation>
    </message>
    <message>
        <source>建立HMI通道失败，请检查网络。</source>
        <translation>建立HMI通道失败，请检查网络。</translation>
    </message>
    <message>
        <source>建立VNC通道成功</source>
        <translation>建立VNC通道成功</translation>
    </message>
    <message>
        <source>建立VNC通道失败 %1，请检查网络。</source>
        <translation>建立VNC通道失败 %1，请检查网络。</translation>
    </message>
    <message>
        <source>建立PLC通道成功，请在PLC上使用%1(QN系列直接在节点上填写)地址进行操作。</source>
        <translation>建立PLC通道成功，请在PLC上使用%1(QN系列直接在节点上填写)地址进行操作。</translation>
    </message>
    <message>
        <source>建立PLC通道失败，请检查网络。</source>
        <translation>建立PLC通道失败，请检查网络。</translation>
    </message>
    <message>
        <source>抓包设备未找到，PLC通道未建立</source>
        <translation>抓包设备未找到，PLC通道未建立</translation>
    </message>
    <message>
        <source>正在创建通道，请稍等...</source>
        <translation>正在创建通道，请稍等...</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>知道了</translation>
    </message>
    <message>
        <source>中国服务器</source>
        <translation>中国服务器</translation>
    </message>
    <message>
        <source>新加坡服务器</source>
        <translation>新加坡服务器</translation>
    </message>
</context>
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
</TS>
